// The run's ends of the web back-end client, for the program's entry: the windows never reach the
// client itself.
#pragma once

// Builds the process's web client (and its worker) before the core that uses it.
void StartWebClient();
// After the last window: stalled exchanges end now (so a login worker still running ends at once
// when the core cancels and joins it), and the client's worker stops for good.
void StopWebClient();
