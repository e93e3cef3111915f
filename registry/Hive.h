#pragma once
// The per-user hive, in three layers, each using only the one before it: the key tree
// (HiveTree.h), its registry-export text form (HiveText.h) and the file that holds it
// (HiveFile.h). Include this for all three.

#include "HiveFile.h"
#include "HiveText.h"
#include "HiveTree.h"
