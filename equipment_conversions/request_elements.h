/*
** The element list of the request that drives the running step, as its
** value rules read it: the step's context holds the list (sue_step.h); a
** step that a trigger run or a test calls without a request has none, and
** then every lookup finds nothing.
*/
#pragma once

#include <cstddef>
#include <cstdint>

#include "sue_step.h"

/* The first element of the running step's list whose word keyWord equals
** key (elements of wordsPerElement words), or null. */
inline const int32_t *sueFindElement(size_t wordsPerElement, size_t keyWord, int32_t key) {
  const SueStepContext *step = sueRunningStep();
  const MpSwAueElementList *list = step != nullptr ? step->list : nullptr;
  if (list == nullptr || list->elements == nullptr || list->numberOfElements <= 0) return nullptr;
  const size_t count = static_cast<size_t>(list->numberOfElements);
  for (size_t i = 0; i < count; i++) {
    const int32_t *element = list->elements + i * wordsPerElement;
    if (element[keyWord] == key) return element;
  }
  return nullptr;
}
