/*
** The table of the upgrade triggers (see upgrade_triggers.h).
*/
#include "upgrade_triggers.h"

namespace host {
namespace {

using S = ServiceState;

/* Pieces of advice that more than one row says (and the driver's refusals
** through requests_undone and next): string literals, so that the rows
** join them as they are compiled. */
#define ZBTINITIATE_BEFORE_IT \
  "(ZBTINITIATE before it where the upgrade began with it or a service's reason names a table ZBTINITIATE converts)"
#define SEND_REQUESTS_AGAIN "send again any table request sent since CONVERT (the restore undid it)"
#define FINISH_AFTER_CONVERT "FINISH and CONFIRMED in a run after it"

/* The redo of each is what to send after a restore of the copy kept
** before the upgrade's first trigger: the upgrade from its first trigger
** on, and the requests the restore undid. Every advice that follows a
** restore takes it from here. In the order a user is told them.
** ZBTINITIATE converts tables of an older layout into the first version of
** a chain that CONVERT carries on; FINISH drops the tables CONVERT read, in
** a run after it (a service takes no trigger after its CONVERT until it
** starts again); CONFIRMED ends the upgrade, after a FINISH of the same
** run. */
constexpr TriggerInfo kTriggers[] = {
    {.word = TriggerWord::ZbtInitiate,
     .name = "ZBTINITIATE",
     .changes_tables = true,
     .delivery = Delivery::InTurns,
     .round = TriggerRound::None,
     .taken_in = state_bit(S::Initiated),
     .after = S::Initiated,
     .system_constants_take = false,
     .redo = "run ZBTINITIATE and CONVERT again",
     .next = "CONVERT"},
    {.word = TriggerWord::Convert,
     .name = "CONVERT",
     .changes_tables = true,
     .delivery = Delivery::InTurns,
     .round = TriggerRound::Converts,
     .taken_in = state_bit(S::Initiated),
     .after = S::Converted,
     .system_constants_take = true,
     .redo = "run CONVERT again " ZBTINITIATE_BEFORE_IT ", then " SEND_REQUESTS_AGAIN,
     .next = FINISH_AFTER_CONVERT},
    {.word = TriggerWord::Finish,
     .name = "FINISH",
     .changes_tables = true,
     .delivery = Delivery::InTurns,
     .round = TriggerRound::None,
     .taken_in = state_bit(S::Initiated),
     .after = S::Finished,
     .system_constants_take = true,
     .redo = "run CONVERT " ZBTINITIATE_BEFORE_IT ", " SEND_REQUESTS_AGAIN ", then " FINISH_AFTER_CONVERT,
     .next = "FINISH and CONFIRMED in a run of their own (CONFIRMED goes only after a FINISH of the same run)"},
    {.word = TriggerWord::Confirmed,
     .name = "CONFIRMED",
     .changes_tables = false,
     .delivery = Delivery::AtOnce,
     .round = TriggerRound::Ends,
     .taken_in = state_bit(S::Finished),
     .after = S::Completed,
     .system_constants_take = true,
     .redo = "",
     .next = ""},
};

const TriggerInfo *info_of(TriggerWord word) {
  for (const TriggerInfo &t : kTriggers)
    if (t.word == word) return &t;
  return nullptr;
}

}  // namespace

const TriggerInfo *trigger_info(const std::string &trigger) {
  for (const TriggerInfo &t : kTriggers)
    if (trigger.rfind(t.name, 0) == 0) return &t;
  return nullptr;
}

TriggerWord trigger_word(const std::string &trigger) {
  const TriggerInfo *info = trigger_info(trigger);
  return info == nullptr ? TriggerWord::Unknown : info->word;
}

const char *trigger_name(TriggerWord word) {
  const TriggerInfo *info = info_of(word);
  return info == nullptr ? "" : info->name;
}

const char *requests_undone() { return SEND_REQUESTS_AGAIN; }

bool changes_tables(const std::string &trigger) {
  const TriggerInfo *info = trigger_info(trigger);
  return info != nullptr && info->changes_tables;
}

std::string known_triggers() {
  std::string text;
  size_t count = sizeof kTriggers / sizeof kTriggers[0];
  for (size_t i = 0; i < count; i++)
    text += std::string(i == 0 ? "" : i + 1 == count ? " and " : ", ") + kTriggers[i].name;
  return text;
}

bool answers(const std::string &service, ServiceState state, TriggerWord word) {
  const TriggerInfo *info = info_of(word);
  if (info == nullptr) return true;
  if (service == kSystemConstantsService && !info->system_constants_take) return true;
  return (info->taken_in & state_bit(state)) != 0;
}

ServiceState state_after(ServiceState state, TriggerWord word) {
  const TriggerInfo *info = info_of(word);
  return info == nullptr ? state : info->after;
}

TriggerWord taken_only_after(TriggerWord word) {
  const TriggerInfo *info = info_of(word);
  if (info == nullptr || (info->taken_in & state_bit(ServiceState::Initiated)) != 0) return TriggerWord::Unknown;
  for (const TriggerInfo &t : kTriggers)
    if (t.after != ServiceState::Initiated && (info->taken_in & state_bit(t.after)) != 0) return t.word;
  return TriggerWord::Unknown;
}

}  // namespace host
