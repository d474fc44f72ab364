// Whether GIMP has written to the plug-in unasked: while the module renders, the only message
// that can come is GIMP's quit, which a cancelled progress sends.
#pragma once

// True when the pipe has data to read or its writer has closed it; false for no pipe (-1).
bool PipeHasInput(int descriptor);
