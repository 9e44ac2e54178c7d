#pragma once
/*
 * PTR516: the door and gate controller library.
 *
 * Plain integers and the caller's raw GBK bytes in, one 32-bit integer out;
 * nothing is allocated that outlives a call and no caller buffer is kept.
 * The library holds one port state for the whole process and no lock: calls
 * must not overlap.
 *
 * Caller buffers the library writes into must hold at least:
 *   GX_GetVer 7, GX_IDRReadID / GX_IDRReadIDHex max(10, 1 + out[0]),
 *   GX_GetSysSt 30, GX_SetClk 7, GX_GetDataIndex 52, GX_SearchAddr 1,
 *   GX_ReadListRec 126, GX_Direct2SerilWithAck 128.
 */

#ifdef __cplusplus
#define PTR516_EXTERN extern "C"
#else
#define PTR516_EXTERN extern
#endif

#if defined(PTR516_BUILDING)
#define PTR516_API PTR516_EXTERN __attribute__((visibility("default")))
#else
#define PTR516_API PTR516_EXTERN
#endif

/* Port and library */
PTR516_API int GX_InitCom(int port, int baudCode);
PTR516_API int GX_CloseCom(int port);
PTR516_API int GX_GetVer(int port, char *version);
PTR516_API int GX_SetByteTimeOut(int milliseconds);
/* Also exported under its decorated name "_SetSleeD@4" for callers that look
 * it up by that name with dlsym. */
PTR516_API int SetSleeD(int value);

/* Card reader */
PTR516_API int GX_IDRReadID(int port, int address, unsigned char *out, int timeoutMs);
PTR516_API int GX_IDRReadIDHex(int port, int address, unsigned char *out, int timeoutMs);
PTR516_API int GX_IDRSetAddr(int port, int address, int newAddress, int timeoutMs);
PTR516_API int GX_SetCardPara(int port, int address, int a, int b, int c, int timeoutMs);
PTR516_API int GX_LoadKey(int port, int address, const unsigned char *key6, int timeoutMs);
PTR516_API int GX_IDRSetBps(int port, int address, int rateCode, int timeoutMs);
PTR516_API int GX_IDRBeep(int port, int address, int b);
PTR516_API int GX_IDRBeepLoop(int port, int address, int a, int b, int c);

/* Doors, relays, display text and voice */
PTR516_API int GX_MjOpenDoor(int port, int address, int relay, int delay);
PTR516_API int GX_MjFunc(int port, int address, int p1, int p2, int p3, int p4, int p5);
PTR516_API int GX_MjBufFunc(int port, int address, int p1, int p2, int p3, int p4, int p5);
PTR516_API int GX_MjFuncHz(int port, int address, int p1, int p2, int p3, int voiceCode, int p5,
                           int textLength, int p7, const char *text);
PTR516_API int GX_MjBufFuncHz(int port, int address, int p1, int p2, int p3, int voiceCode, int p5,
                              int textLength, int p7, const char *text);
PTR516_API int GX_MjWavHz(int port, int address, int p1, int p2, int textLength, int p4, const char *text);
PTR516_API int GX_MjCashHz1(int port, int address, int p1, int amountLength, const char *amount,
                            int textLength, int p5, const char *text);
PTR516_API int GX_PalyMulWav(int port, int address, int p1, int count, const unsigned char *list);
PTR516_API int GX_DispHz(int port, int address, int textLength, const char *text);

/* Blacklist and pass records (16-bit addresses) */
PTR516_API int GX_DownBlackList(int port, int address, const unsigned char *record15);
PTR516_API int GX_DownBlackListWithDate(int port, int address, const char *cardNumber, const char *date);
PTR516_API int GX_DownMulBlackList(int port, int address, const unsigned char *records, int count);
PTR516_API int GX_ClearBlackList(int port, int address);
PTR516_API int GX_DelBlackList(int port, int address, int unused, const char *cardNumber);
PTR516_API int GX_ReadListRec(int port, int address, int first, int count, unsigned char *out);
PTR516_API int GX_ClearListRec(int port, int address);

/* Clock, state and maintenance (16-bit addresses) */
PTR516_API int GX_GetSysSt(int port, int address, unsigned char *out30);
PTR516_API int GX_SetClk(int port, int address, unsigned char *clock7);
PTR516_API int GX_SysReSet(int port, int address, const unsigned char *bytes7);
PTR516_API int GX_GetDataIndex(int port, int address, int b, unsigned char *out52);
PTR516_API int GX_ClearAllData(int port, int address, const unsigned char *bytes2);
PTR516_API int GX_SearchAddr(int port, unsigned char *out);

/* Pass-through to a device behind the controller */
PTR516_API int GX_Direct2Seril(int port, int address, int length, const unsigned char *data);
PTR516_API int GX_Direct2SerilWithAck(int port, int address, int length, const unsigned char *data,
                                      unsigned char *outLength, unsigned char *out);
