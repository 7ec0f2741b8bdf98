/*
** The step lists of the trigger runs, in their fixed order. Each list holds
** every step that exists, each with its position in the full list and the
** name its failure message carries; a table family adds its steps here at
** their positions.
*/
#include "mpswaue_runs.h"

const std::vector<SueListEntry> MPSWAUE_convertList = {
};

const std::vector<SueListEntry> MPSWAUE_finishList = {
};

const std::vector<SueListEntry> MPSWAUE_zbtInitiateList = {
};
