// The setup dialog: edits Config live; the whole record is stored when it
// closes, whichever way.
#pragma once

namespace quindle {

// Shows the setup dialog modally, destroys it, then stores Config. A failed
// store is reported to the user in a message box; it does not propagate.
void ShowSetup();

}  // namespace quindle
