/*
** The upgrade triggers: the four words a conversion service takes, in one
** table with what each does. The upgrade control's server (which triggers
** keep a copy of the databases, whose confirmations it follows), the node
** program's driver (the order of delivery, the services' states, what to
** do after a failure), its progress line and the tests' stand-ins of the
** services all read it, so that none keeps a list of its own.
**
** A trigger is taken as a word when its name starts with the word
** ("FINISHED" is FINISH), as the services compare them. A service answers
** a name that is none of its words with 2 ("not my trigger") in every
** state; the system-constants service has no ZBTINITIATE.
*/
#pragma once

#include <cstdint>
#include <string>

namespace host {

enum class TriggerWord { ZbtInitiate, Convert, Finish, Confirmed, Unknown };

/* A conversion service's state in a run, as its confirmations left it.
** Every process life begins Initiated; a trigger confirmed with 0 leaves
** the state the table says (after), one that failed leaves it as it was.
** A trigger the state does not take is left unanswered: a service takes
** nothing after its CONVERT until its process starts again, and CONFIRMED
** only after a FINISH. */
enum class ServiceState { Initiated, Converted, Finished, Completed };

/* What the server follows of a trigger's confirmations. */
enum class TriggerRound {
  None,     /* nothing */
  Converts, /* a service that confirmed it with 0 converted the databases it used */
  Ends,     /* confirmed with 0 by everyone, it ends the upgrade */
};

/* How a trigger reaches the services. */
enum class Delivery {
  AtOnce,  /* every subscriber at once */
  InTurns, /* one service at a time, the system-constants service last, and
           ** no further service once one failed it */
};

struct TriggerInfo {
  TriggerWord word;
  const char *name;    /* the word as the services compare it */
  bool changes_tables; /* the databases are kept before it goes out */
  Delivery delivery;
  TriggerRound round;
  uint8_t taken_in;    /* the states that take it (bits of state_bit); a state that does not leaves it unanswered */
  ServiceState after;  /* the state a confirmation with 0 leaves */
  bool system_constants_take; /* the system-constants service has the word */
  const char *redo;    /* what to send again after a restore, when it failed half way */
  const char *next;    /* what to send after it was confirmed with 0 ("" when the upgrade is over) */
};

constexpr uint8_t state_bit(ServiceState state) { return static_cast<uint8_t>(1u << static_cast<unsigned>(state)); }

/* The service whose CONVERT rewrites what the others' CONVERT reads: it
** keeps only a few of the system constants, and the traffic service reads
** others (chQualOffset) while it converts. A trigger delivered in turns
** reaches it last, and not at all once a service before it failed, so that
** the result never depends on which service runs first and a rerun after a
** failure finds the constants as they were. */
inline constexpr char kSystemConstantsService[] = "MpSwSysConstAUE";

/* The trigger the name is taken as; null for a name that is no word. */
const TriggerInfo *trigger_info(const std::string &trigger);
TriggerWord trigger_word(const std::string &trigger);
/* The word as the services compare it ("" for Unknown). */
const char *trigger_name(TriggerWord word);
/* What a restore of the copy kept before a CONVERT undoes beside the
** conversion, as the advice after a restore says it: "send again any table
** request sent since CONVERT (the restore undid it)". */
const char *requests_undone();
/* Whether the trigger's runs change tables (a copy is kept before it). */
bool changes_tables(const std::string &trigger);
/* "ZBTINITIATE, CONVERT, FINISH and CONFIRMED" */
std::string known_triggers();

/* Whether the service answers the trigger in that state: it takes it, or
** answers 2 as to a name it does not have. */
bool answers(const std::string &service, ServiceState state, TriggerWord word);
/* The state a confirmation of the trigger with 0 leaves. */
ServiceState state_after(ServiceState state, TriggerWord word);
/* The trigger a service takes word only after, in the same run (FINISH
** for CONFIRMED): the one that leaves the state that takes it. Unknown
** for a word a service takes as it starts. */
TriggerWord taken_only_after(TriggerWord word);

}  // namespace host
