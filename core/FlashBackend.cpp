/*
 * Base setTrace just stores the flag; an override must call it to keep traceEnabled current.
 */
#include "FlashBackend.h"

void FlashBackend::setTrace(bool on)
{
    traceEnabled = on;
}
