/*
** Sector antenna tables (see sector_antenna_tables.h): the layouts of the
** three versions, the value rules that take each antenna's data from the
** request's elements, and the steps as rows.
*/
#include "sector_antenna_tables.h"

#include <cstdint>

#include "request_elements.h"
#include "row_cells.h"
#include "sue_step.h"
#include "te_handlers.h"

namespace {

constexpr char TE_UNIT[] = "EcNprSectorAntennaData";

/* ---- value rules ---- */

/* Words of a SET_ANTENNA_DATA element. */
enum AntennaWord : size_t { ANTENNA_FRO_ID, SECTOR_FRO_ID, EXTERNAL_ANTENNA, ANTENNA_TYPE, ANTENNA_WORDS };

/* The row's FRO id; false (traced) when the row has none. */
bool rowFroId(BlibSueTable *table, int32_t row, int32_t *froId) {
  return sueReadRowInt(TE_UNIT, table, "theclientsuniqueid", row, "Failed to copy froid value", froId);
}

/* A column that takes one word of the antenna's element. */
struct AntennaField {
  const char *column;
  AntennaWord word;
  const char *updated; /* group 5: (antenna FRO id, value) */
  const char *noCell;  /* group 1 */
};

/* The first element naming the row's antenna gives the value; an antenna
** that no element names keeps the column's default. */
void setAntennaField(const AntennaField &field, BlibSueTable *table, int32_t row) {
  int32_t froId = 0;
  if (!rowFroId(table, row, &froId)) return;
  BlibSueCell *cell = sueRowCell(TE_UNIT, table, field.column, row, field.noCell);
  if (cell == nullptr) return;
  const int32_t *element = sueFindElement(ANTENNA_WORDS, ANTENNA_FRO_ID, froId);
  if (element == nullptr) return;
  sueSetInt(cell, element[field.word]);
  TE_TRACEF(TE_DETAIL5, field.updated, static_cast<unsigned>(froId), static_cast<unsigned>(element[field.word]));
}

void ecNprModifySectorFroId(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifySectorFroId");
  setAntennaField({"sectorfroid", SECTOR_FRO_ID, "SectorAntenna froid %u got new sectorFroId %u",
                   "Failed to copy sectorFroId value"},
                  table, row);
  TE_RETURN_TRACE();
}

void ecNprModifyExternalAntenna(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifyExternalAntenna");
  setAntennaField({"externalantenna", EXTERNAL_ANTENNA, "SectorAntenna froid %u got new valoe of externalAntenna %u",
                   "Failed to copy externalAntenna value"},
                  table, row);
  TE_RETURN_TRACE();
}

void ecNprModifyAntennaType(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifyAntennaType");
  setAntennaField({"antennatype", ANTENNA_TYPE, "SectorAntenna froid %u got new valoe of antennaType %u",
                   "Failed to copy antennaType value"},
                  table, row);
  TE_RETURN_TRACE();
}

/* An antenna that SET_QEB names has a QEB; the others keep 0. */
void markQeb(BlibSueTable *table, int32_t row, int32_t froId) {
  BlibSueCell *cell = sueRowCell(TE_UNIT, table, "qebexist", row, "Failed to copy qebExist value");
  if (cell != nullptr && sueFindElement(1, 0, froId) != nullptr) {
    sueSetInt(cell, 1);
    TE_TRACEF(TE_DETAIL5, "Updated SectorAntenna froid %u with value qebExist=%u", static_cast<unsigned>(froId), 1u);
  }
}

void ecNprModifyQebExist(BlibSueCell *, BlibSueTable *table, int32_t row, int32_t) {
  TE_ENTRY_TRACE("ecNprModifyQebExist");
  int32_t froId = 0;
  if (rowFroId(table, row, &froId)) markQeb(table, row, froId);
  TE_RETURN_TRACE();
}

/* ---- layouts ---- */

constexpr auto kEcNprSectorAntennaData_1 = sueColumns(sueInt("theclientsuniqueid"));
constexpr auto kEcNprSectorAntennaData_2 = sueNextVersionOf(
    kEcNprSectorAntennaData_1,
    sueAppend(sueInt("sectorfroid", 0, ecNprModifySectorFroId),
              sueInt("externalantenna", 0, ecNprModifyExternalAntenna),
              sueInt("antennatype", 0, ecNprModifyAntennaType)));
constexpr auto kEcNprSectorAntennaData_3 =
    sueNextVersionOf(kEcNprSectorAntennaData_2, sueAppend(sueInt("qebexist", 0, ecNprModifyQebExist)));

static_assert(kEcNprSectorAntennaData_1.size() == 1 && kEcNprSectorAntennaData_2.size() == 4);
static_assert(kEcNprSectorAntennaData_3.size() == 5);

/* ---- steps ---- */

constexpr SueStepRow kSteps[] = {
    {"EcConvert_EcNprSectorAntennaData_1_to_EcNprSectorAntennaData_2", SUE_MODIFY, "ecnprsectorantennadata_1",
     kEcNprSectorAntennaData_1, "ecnprsectorantennadata_2", kEcNprSectorAntennaData_2},
    {"EcConvert_EcNprSectorAntennaData_2_to_EcNprSectorAntennaData_3", SUE_MODIFY, "ecnprsectorantennadata_2",
     kEcNprSectorAntennaData_2, "ecnprsectorantennadata_3", kEcNprSectorAntennaData_3},
    {"Finish_EcNprSectorAntennaData_1", SUE_FINISH, "ecnprsectorantennadata_1"},
    {"Finish_EcNprSectorAntennaData_2", SUE_FINISH, "ecnprsectorantennadata_2"},
};

}  // namespace

const SueFamily sectorAntennaFamily = {"sector antenna", kSteps, sizeof kSteps / sizeof kSteps[0]};

SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EcNprSectorAntennaData_1_to_EcNprSectorAntennaData_2)
SUE_DEFINE_REQUEST_STEP(kSteps, EcConvert_EcNprSectorAntennaData_2_to_EcNprSectorAntennaData_3)
SUE_DEFINE_STEP(kSteps, Finish_EcNprSectorAntennaData_1)
SUE_DEFINE_STEP(kSteps, Finish_EcNprSectorAntennaData_2)
