#pragma once
// The departments' or groups' names read from the running totals a caller holds open (a
// report), in name order, the table's own order put back after. TDM::AddDepartments and
// AddGroups open the table for the list instead.
#include <string>
#include <vector>

class TDM;

void AddOpenTotalsNames(TDM& Dm, bool Groups, std::vector<std::string>& Names, std::vector<std::string>* Numbers);
