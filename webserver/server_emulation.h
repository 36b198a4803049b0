#pragma once

// Which server product a site imitates (its ServerEmulation key); it also picks
// the style of the site's error pages.
enum eserveremulation {
    serverEmulationOwn = 0,
    serverEmulationApache = 1,
    serverEmulationMSIIS = 2,
};
