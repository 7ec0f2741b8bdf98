/*
** Equipment antenna branch tables (see antenna_branch_equipment_tables.h):
** the layouts of the four versions, the value rule that gives each branch
** its parent from SET_PARENTID_AB's elements, and the steps as rows.
*/
#include "antenna_branch_equipment_tables.h"

#include <cstdint>

#include "request_elements.h"
#include "row_cells.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

// The trace unit that the row reads and traces in ecNprSetParentFroId report under.
constexpr char TE_UNIT[] = "EcNprAntennaBranchData";

/* Words of a SET_PARENTID_AB element. */
enum ParentWord : size_t { PARENT_FRO_ID, BRANCH_FRO_ID, PARENT_WORDS };

/* The first element naming the branch gives its parent; a branch left
** without a parent keeps 0 and is reported, but does not fail the step. */
void ecNprSetParentFroId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  // The value rule of the parentfroid column added in version 3. It reads the row's
  // theclientsuniqueid, then looks for an element whose BRANCH_FRO_ID word matches it and copies
  // that element's PARENT_FRO_ID word. Example: given the element {100, 7}, the branch row with
  // froid 7 gets parentfroid 100.
  TE_ENTRY_TRACE("ecNprSetParentFroId");
  int32_t froId = 0;
  BlibSueCell *parent = nullptr;
  // The && short-circuits, so the parent cell is fetched only after the froid read succeeds. If
  // either read fails, nothing is set and the validity check below is skipped.
  if (sueReadRowInt(TE_UNIT, table, "theclientsuniqueid", row, "Failed to copy froid value", &froId) &&
      (parent = sueRowCell(TE_UNIT, table, "parentfroid", row, "Failed to copy parentfroid value")) != nullptr) {
    // Elements are PARENT_WORDS (2) words wide and are matched on word index 1.
    if (const int32_t *element = sueFindElement(PARENT_WORDS, BRANCH_FRO_ID, froId)) {
      sueSetInt(parent, element[PARENT_FRO_ID]);
      TE_TRACEF(TE_DETAIL5, "Antenna branch with froid %u got new parentfroid %u", static_cast<unsigned>(froId),
                static_cast<unsigned>(element[PARENT_FRO_ID]));
    }
    // This check runs whether or not an element matched. A cell still holding 0 is traced as an
    // error, whether no element named the branch or the element gave parent 0.
    if (parent->data.i_value == 0)
      TE_TRACEF(TE_ERROR, "The antenna branch with froid %u did not get a valid parentfroid value",
                static_cast<unsigned>(froId));
  }
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

constexpr auto kEqcNprAntennaBranchData_2 =
    sueColumns(sueInt("theclientsuniqueid"), sueInt("sectorfroid"), sueInt("rxbranchusage"), sueInt("branchname"));
// Version 3 appends parentfroid with default 0, and that value is filled in by
// ecNprSetParentFroId.
constexpr auto kEcNprAntennaBranchData_3 =
    sueNextVersionOf(kEqcNprAntennaBranchData_2, sueAppend(sueInt("parentfroid", 0, ecNprSetParentFroId)));
// Version 4 appends lowCurrentSupervision with default 1.
constexpr auto kEcNprAntennaBranchData_4 =
    sueNextVersionOf(kEcNprAntennaBranchData_3, sueAppend(sueInt("lowCurrentSupervision", 1)));
// Version 5 drops rxbranchusage, which brings the count back down to 5.
constexpr auto kEcNprAntennaBranchData_5 = sueNextVersionOf(kEcNprAntennaBranchData_4, sueRemove("rxbranchusage"));

// These pin the column counts at 4, 5, 6 and 5. A layout edit that changes a count then fails to
// compile instead of producing a mismatched step.
static_assert(kEqcNprAntennaBranchData_2.size() == 4 && kEcNprAntennaBranchData_3.size() == 5);
static_assert(kEcNprAntennaBranchData_4.size() == 6 && kEcNprAntennaBranchData_5.size() == 5);

/* ---- steps ---- */

constexpr SueStepRow kSteps[] = {
    {.name = "EcConvert_EqcNprAntennaBranchData_2_to_EcNprAntennaBranchData_3", .style = SUE_MODIFY,
     .oldTable = "eqcnprantennabranchdata_2", .oldColumns = kEqcNprAntennaBranchData_2,
     .newTable = "ecnprantennabranchdata_3", .newColumns = kEcNprAntennaBranchData_3,
     .entry = "Convert_eqcnprantennabranchdata_2_to_ecnprantennabranchdata_3"},
    {.name = "EcConvert_EcNprAntennaBranchData_3_to_EcNprAntennaBranchData_4", .style = SUE_MODIFY,
     .oldTable = "ecnprantennabranchdata_3", .oldColumns = kEcNprAntennaBranchData_3,
     .newTable = "ecnprantennabranchdata_4", .newColumns = kEcNprAntennaBranchData_4,
     .entry = "Convert_ecnprantennabranchdata_3_to_ecnprantennabranchdata_4"},
    {.name = "EcConvert_EcNprAntennaBranchData_4_to_EcNprAntennaBranchData_5", .style = SUE_MODIFY,
     .oldTable = "ecnprantennabranchdata_4", .oldColumns = kEcNprAntennaBranchData_4,
     .newTable = "ecnprantennabranchdata_5", .newColumns = kEcNprAntennaBranchData_5,
     .entry = "Convert_ecnprantennabranchdata_4_to_ecnprantennabranchdata_5"},
    {"Finish_EqcNprAntennaBranchData_2", SUE_FINISH, "eqcnprantennabranchdata_2"},
    {"Finish_EcNprAntennaBranchData_3", SUE_FINISH, "ecnprantennabranchdata_3"},
    {"Finish_EcNprAntennaBranchData_4", SUE_FINISH, "ecnprantennabranchdata_4"},
};

}  // namespace

// The step count is derived from the array size, so it stays correct when a row is added to or
// removed from kSteps.
const SueFamily equipmentAntennaBranchFamily = {"equipment antenna branch", kSteps, sizeof kSteps / sizeof kSteps[0]};

// Only the first link is a request step, taking the SET_PARENTID_AB element list that its value
// rule reads; the others take no list.
SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EqcNprAntennaBranchData_2_to_EcNprAntennaBranchData_3)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprAntennaBranchData_3_to_EcNprAntennaBranchData_4)
SUE_DEFINE_STEP(kSteps, EcConvert_EcNprAntennaBranchData_4_to_EcNprAntennaBranchData_5)
SUE_DEFINE_STEP(kSteps, Finish_EqcNprAntennaBranchData_2)
SUE_DEFINE_STEP(kSteps, Finish_EcNprAntennaBranchData_3)
SUE_DEFINE_STEP(kSteps, Finish_EcNprAntennaBranchData_4)
