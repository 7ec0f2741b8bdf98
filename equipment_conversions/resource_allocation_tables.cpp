/*
** Resource allocation tables (see resource_allocation_tables.h): the one
** layout both names share and the steps as rows.
*/
#include "resource_allocation_tables.h"

#include "sue_step.h"

namespace {

constexpr auto kAllocationTable =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("resourcetype"), sueInt("resourceid"));
static_assert(kAllocationTable.size() == 3);

/* The step's own presence check names the old table as the database calls
** it, while the library call spells it in lower camel case. */
constexpr SueStepTexts kAllocationTexts = {
    .sourceAbsent = "Source table 'EqcRrhAllocationTable_2' not present in DB, conversion not needed"};

/* A cabinet node keeps no allocation of resource type 1. */
constexpr const char *kCabinetCleanUp[] = {"delete from EcErhAllocationTable_1 where resourcetype in (1)"};

constexpr SueStepRow kSteps[] = {
    {.name = "EcConvert_EqcRrhAllocationTable_2_to_EcErhAllocationTable_1", .style = SUE_MODIFY,
     .oldTable = "eqcRrhAllocationTable_2", .oldColumns = kAllocationTable, .newTable = "ecErhAllocationTable_1",
     .newColumns = kAllocationTable, .flags = SUE_CHECK_OLD_TABLE, .texts = &kAllocationTexts,
     .cleanUp = kCabinetCleanUp},
    {"Finish_EqcRrhAllocationTable_2", SUE_FINISH, "EqcRrhAllocationTable_2"},
};

}  // namespace

const SueFamily resourceAllocationFamily = {"resource allocation", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_STEP(kSteps, EcConvert_EqcRrhAllocationTable_2_to_EcErhAllocationTable_1)
SUE_DEFINE_STEP(kSteps, Finish_EqcRrhAllocationTable_2)
