// The entry point of Zorva Controller.
#include "main/application_main.h"

int main(int argc, char** argv) { return KOV::RunApplication(argc, argv); }
