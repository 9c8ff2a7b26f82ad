// Resource identifiers of quindle3d.scr; included by the .rc and the code.
#pragma once

// The saver's icon (the system's screen-saver list shows the first icon).
#define IDI_SAVER 100
// String 1 is the name the system shows in its list of screen savers.
#define IDS_DESCRIPTION 1
