// Which host release the host plays: read by the parts whose behaviour differs by release, set by
// host programs and tests that play an older or newer host.
#pragma once

namespace zvk::host {

// The release number the host reports to plug-ins (for example 2013.04); 0: not reported.
double currentHostVersion();
void setCurrentHostVersion(double version);

}  // namespace zvk::host
