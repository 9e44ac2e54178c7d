// Every entry point of the reader library but Syn_SelectIDCard; each call that is
// made anyway would report a card.
#include <cstring>

extern "C" {
int Syn_OpenPort(int) { return 0; }
int Syn_ClosePort(int) { return 0; }
int Syn_GetSAMIDToStr(int, unsigned char *id, int) { std::strcpy(reinterpret_cast<char *>(id), "broken"); return 0; }
int Syn_StartFindIDCard(int, unsigned char *, int) { return 0; }
int Syn_ReadMsg(int, int, void *record) { std::memset(record, '1', 531); return 0; }
int Syn_DelPhotoFile() { return 0; }
int Syn_SendSound(int) { return 0; }
}
