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

/* The number of elements of the running step's list: 0 without a list. */
inline int32_t sueElementCount() {
  const SueStepContext *step = sueRunningStep();
  const MpSwAueElementList *list = step != nullptr ? step->list : nullptr;
  if (list == nullptr || list->elements == nullptr || list->numberOfElements <= 0) return 0;
  return list->numberOfElements;
}

/* Element i of the running step's list (elements of wordsPerElement words,
** in the list's order), or null beyond the count. */
inline int32_t *sueElement(int32_t i, size_t wordsPerElement) {
  if (i < 0 || i >= sueElementCount()) return nullptr;
  return sueRunningStep()->list->elements + static_cast<size_t>(i) * wordsPerElement;
}

/* The first element of the running step's list whose word keyWord equals
** key, or null. */
inline const int32_t *sueFindElement(size_t wordsPerElement, size_t keyWord, int32_t key) {
  for (int32_t i = 0; i < sueElementCount(); i++) {
    const int32_t *element = sueElement(i, wordsPerElement);
    if (element[keyWord] == key) return element;
  }
  return nullptr;
}
