#pragma once
// Gives each test process its own terminal folder and common application-data
// folder, as the program requires both to be set.
namespace postest {
void SetUpTestEnvironment();
}
