// a source nobody listed
