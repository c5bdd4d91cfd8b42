// The configuration tool: the one application object and the entry point.
#include "app/QVConfigApp.h"

CKelvaraApp theApp;

int main(int argc, char **argv) { return AfxWinMain(argc, argv); }
