// The program's creator: the SDK frame's entry builds the application with it.
#include "dawnrecomp_app.h"

REX_DEFINE_WINDOWED_APP(dawnrecomp::DawnrecompApp::Create);
