// Placeholder until the terminal presenter lands: nothing is drawn.
#include "platform/host/presenter.h"

void presenter_damage() {}
void presenter_flush() {}
