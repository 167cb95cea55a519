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
