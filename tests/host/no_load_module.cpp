/*
** A shared object that is no load module: it has neither the LMCONF
** section nor the lmEntry a load module has, so the node program refuses
** to load it and says which it lacks.
*/
extern "C" __attribute__((visibility("default"))) int noLoadModuleProbe() { return 0; }
