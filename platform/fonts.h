// Maps the font names that dialog templates use onto fonts of this system.
#pragma once

void MapWindowsFonts();
