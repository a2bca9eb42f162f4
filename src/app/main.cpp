/*
 * Hands the command line to the application and exits with its result.
 */
#include "app/KestovaUtilitiesApp.h"

int main(int argc, char** argv) { return kestova::KestovaUtilitiesApp::Run(argc, argv); }
