// A public header that wrongly reaches a third-party library.
#pragma once

#include <toml++/toml.h>
