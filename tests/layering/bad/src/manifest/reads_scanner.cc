#include "scan/scan_source.h"
#include "zandrel/vocabulary.h"
