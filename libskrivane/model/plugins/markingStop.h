// Whether the marking engine's walk was asked to stop, which the element
// plug-ins may ask the host. The marking engine installs the query when the
// library loads; without it no stop is requested.
#pragma once

using markingStopQuery = bool (*)();
markingStopQuery &markingStopRequested();
