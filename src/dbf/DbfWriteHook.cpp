/*
 * Defines the hook that DbfBeforeWrite tests; it starts empty, so nothing is called.
 */
#include "dbf/DbfWriteHook.h"

std::function<void(const std::string& Path, TDbfWriteKind Kind)> DbfWriteHook;
