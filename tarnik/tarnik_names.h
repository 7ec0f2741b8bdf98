/*
** The names the Tarnik module uses: its own processes, the node processes
** it talks to, its shell commands, and the block environment variable that
** numbers the module's instance on the node.
*/
#pragma once

/* Processes the module creates itself. */
inline constexpr char TARNIK_SERVER_PROC[] = "Tarnik_lmServer";   /* supervises the start peer */
inline constexpr char TARNIK_TEXT_CMD_PROC[] = "Tarnik_textCmd";  /* runs text commands one at a time */

/* Static processes. */
inline constexpr char TARNIK_MAIN_PROC[] = "Tarnik_main";
inline constexpr char TARNIK_SERVICE_PROC[] = "Tarnik_service";
inline constexpr char TARNIK_CONSOLE_PROC[] = "Tarnik_console";
inline constexpr char TARNIK_APP_WATCH_PROC[] = "Tarnik_appWatch";

/* Node processes the module talks to. */
inline constexpr char TARNIK_START_PEER[] = "Tnk_startHandler";
inline constexpr char TARNIK_ORDER_PEER[] = "Tnk_orderHandler";
inline constexpr char TARNIK_TEXT_EXEC_SERVICE[] = "Tnk_textExecutor";
inline constexpr char TARNIK_PAIR_SERVICE[] = "Tnk_pairHandler";
inline constexpr char TARNIK_APP_PEER[] = "Tnk_appController";

/* Shell commands; with a non-zero instance number each is registered as
** "<name>_<number>". */
inline constexpr char TARNIK_ORDER1_COMMAND[] = "tnkorder1";
inline constexpr char TARNIK_ORDER2_COMMAND[] = "tnkorder2";
inline constexpr char TARNIK_TEXT_COMMAND[] = "tnktext";
inline constexpr char TARNIK_PAIR_COMMAND[] = "tnkpair";
inline constexpr char TARNIK_COMPOSED_COMMAND_FORMAT[] = "%s_%u";

/* Block environment variable holding the module's instance number
** (decimal, 0x-hexadecimal or 0-octal). */
inline constexpr char TARNIK_BLOCK_ENV_NUMBER[] = "TARNIK_INSTANCE";
