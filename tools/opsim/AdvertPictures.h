// The advert banners the simulated operator serves: three animated GIFs of 240 x 60 pixels, the
// size of the program's advert places (painted by `skinpaint --adverts`, kept in adverts/), and a
// still one, the first frame of banner 1 alone (`convert 'ad1.gif[0]' still.gif`).
#pragma once

#include <string>

namespace opsim {

// Banner 1, 2 or 3, the still banner for 0; any other number gives banner 1.
std::string AdvertBanner(int n);

}  // namespace opsim
