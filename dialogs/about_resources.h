// Resource names of the about dialog, shared by about.rc and the code.
#pragma once

#define AboutPictureResource "ABOUTPICTURE"
