// Mirrors the PC model onto the terminal.
#pragma once

// The model changed; the presenter draws when its frame rate allows.
void presenter_damage();
// Draws what changed now (before a wait, when the cursor comes back).
void presenter_flush();
