#pragma once

// Parsers of the script commands; each is called after its command word was consumed
// and fills a colour table when its statement has no error. The results are not used.
int ColorIt_cmdAddTileCrc();
int ColorIt_cmdSetPalette();
int ColorIt_cmdAddTileRule();
int ColorIt_cmdSetTilesetData();
int ColorIt_cmdSetTile();
int ColorIt_cmdAutoShowVramCrc();
int ColorIt_cmdMsgBox();
int ColorIt_cmdMatchOnVblank();
int ColorIt_cmdAddMapCrc();
int ColorIt_cmdAddMemCrc();

// Checking: with a check set, the commands parse and validate their statements as in a run
// (warnings go to the lexer's sink) but change no table and print nothing; settile and
// settilesetdata report the custom tiles they use and define. Null for the emulator's runs.
struct ColorIt_CommandCheck {
  void (*custom_tiles_used)(int line, int col, unsigned first, unsigned count);  // 1-based
  void (*custom_tile_defined)(unsigned custom);
};
void ColorIt_setCommandCheck(const ColorIt_CommandCheck* check);
