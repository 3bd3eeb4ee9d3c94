// Kept so that modules may go on including this path; the declarations
// live in the public header below.
#pragma once

#include "zandrel/finding.h"
