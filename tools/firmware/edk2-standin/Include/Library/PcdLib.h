/** @file
  Stand-in: the PCD library class that AutoGen.h includes for a module with PCDs, with the names
  EDK2 builds use. Its access macros expand to AutoGen.h's _PCD_* definitions.
**/
#ifndef __PCD_LIB_H__
#define __PCD_LIB_H__

#define PCD_MAX_SKU_ID  0x100

#define PcdToken(TokenName)         _PCD_TOKEN_##TokenName
#define FeaturePcdGet(TokenName)    _PCD_GET_MODE_BOOL_##TokenName
#define FixedPcdGet8(TokenName)     _PCD_VALUE_##TokenName
#define FixedPcdGet16(TokenName)    _PCD_VALUE_##TokenName
#define FixedPcdGet32(TokenName)    _PCD_VALUE_##TokenName
#define FixedPcdGet64(TokenName)    _PCD_VALUE_##TokenName
#define FixedPcdGetBool(TokenName)  _PCD_VALUE_##TokenName
#define FixedPcdGetPtr(TokenName)   ((VOID *)_PCD_VALUE_##TokenName)
#define PatchPcdGet8(TokenName)     _gPcd_BinaryPatch_##TokenName
#define PatchPcdGet16(TokenName)    _gPcd_BinaryPatch_##TokenName
#define PatchPcdGet32(TokenName)    _gPcd_BinaryPatch_##TokenName
#define PatchPcdGet64(TokenName)    _gPcd_BinaryPatch_##TokenName
#define PatchPcdGetBool(TokenName)  _gPcd_BinaryPatch_##TokenName
#define PatchPcdGetPtr(TokenName)   ((VOID *)_gPcd_BinaryPatch_##TokenName)
#define PcdGet8(TokenName)          _PCD_GET_MODE_8_##TokenName
#define PcdGet16(TokenName)         _PCD_GET_MODE_16_##TokenName
#define PcdGet32(TokenName)         _PCD_GET_MODE_32_##TokenName
#define PcdGet64(TokenName)         _PCD_GET_MODE_64_##TokenName
#define PcdGetPtr(TokenName)        _PCD_GET_MODE_PTR_##TokenName
#define PcdGetBool(TokenName)       _PCD_GET_MODE_BOOL_##TokenName
#define PcdGetSize(TokenName)       _PCD_GET_MODE_SIZE_##TokenName
#define PcdSet8S(TokenName, Value)      _PCD_SET_MODE_8_S_##TokenName ((Value))
#define PcdSet16S(TokenName, Value)     _PCD_SET_MODE_16_S_##TokenName ((Value))
#define PcdSet32S(TokenName, Value)     _PCD_SET_MODE_32_S_##TokenName ((Value))
#define PcdSet64S(TokenName, Value)     _PCD_SET_MODE_64_S_##TokenName ((Value))
#define PcdSetPtrS(TokenName, SizeOfBuffer, Buffer)  _PCD_SET_MODE_PTR_S_##TokenName ((SizeOfBuffer), (Buffer))
#define PcdSetBoolS(TokenName, Value)   _PCD_SET_MODE_BOOL_S_##TokenName ((Value))
#define PcdTokenEx(Guid, TokenName)     _PCD_TOKEN_EX_##TokenName(Guid)
#define PcdGetEx8(Guid, TokenName)      LibPcdGetEx8 ((Guid), PcdTokenEx(Guid,TokenName))
#define PcdGetEx16(Guid, TokenName)     LibPcdGetEx16 ((Guid), PcdTokenEx(Guid,TokenName))
#define PcdGetEx32(Guid, TokenName)     LibPcdGetEx32 ((Guid), PcdTokenEx(Guid,TokenName))
#define PcdGetEx64(Guid, TokenName)     LibPcdGetEx64 ((Guid), PcdTokenEx(Guid,TokenName))
#define PcdSetEx8S(Guid, TokenName, Value)   LibPcdSetEx8S ((Guid), PcdTokenEx(Guid,TokenName), (Value))
#define PcdSetEx32S(Guid, TokenName, Value)  LibPcdSetEx32S ((Guid), PcdTokenEx(Guid,TokenName), (Value))

typedef
VOID
(EFIAPI *PCD_CALLBACK)(
  IN        CONST GUID  *CallBackGuid  OPTIONAL,
  IN        UINTN       CallBackToken,
  IN  OUT   VOID        *TokenData,
  IN        UINTN       TokenDataSize
  );

typedef enum {
  PCD_TYPE_8,
  PCD_TYPE_16,
  PCD_TYPE_32,
  PCD_TYPE_64,
  PCD_TYPE_BOOL,
  PCD_TYPE_PTR
} PCD_TYPE;

typedef struct {
  PCD_TYPE    PcdType;
  UINTN       PcdSize;
  CHAR8       *PcdName;
} PCD_INFO;

UINTN EFIAPI LibPcdSetSku (IN UINTN SkuId);
UINT8 EFIAPI LibPcdGet8 (IN UINTN TokenNumber);
UINT16 EFIAPI LibPcdGet16 (IN UINTN TokenNumber);
UINT32 EFIAPI LibPcdGet32 (IN UINTN TokenNumber);
UINT64 EFIAPI LibPcdGet64 (IN UINTN TokenNumber);
VOID * EFIAPI LibPcdGetPtr (IN UINTN TokenNumber);
BOOLEAN EFIAPI LibPcdGetBool (IN UINTN TokenNumber);
UINTN EFIAPI LibPcdGetSize (IN UINTN TokenNumber);
UINT8 EFIAPI LibPcdGetEx8 (IN CONST GUID *Guid, IN UINTN TokenNumber);
UINT16 EFIAPI LibPcdGetEx16 (IN CONST GUID *Guid, IN UINTN TokenNumber);
UINT32 EFIAPI LibPcdGetEx32 (IN CONST GUID *Guid, IN UINTN TokenNumber);
UINT64 EFIAPI LibPcdGetEx64 (IN CONST GUID *Guid, IN UINTN TokenNumber);
RETURN_STATUS EFIAPI LibPcdSet8S (IN UINTN TokenNumber, IN UINT8 Value);
RETURN_STATUS EFIAPI LibPcdSet16S (IN UINTN TokenNumber, IN UINT16 Value);
RETURN_STATUS EFIAPI LibPcdSet32S (IN UINTN TokenNumber, IN UINT32 Value);
RETURN_STATUS EFIAPI LibPcdSet64S (IN UINTN TokenNumber, IN UINT64 Value);
RETURN_STATUS EFIAPI LibPcdSetBoolS (IN UINTN TokenNumber, IN BOOLEAN Value);
RETURN_STATUS EFIAPI LibPcdSetEx8S (IN CONST GUID *Guid, IN UINTN TokenNumber, IN UINT8 Value);
RETURN_STATUS EFIAPI LibPcdSetEx32S (IN CONST GUID *Guid, IN UINTN TokenNumber, IN UINT32 Value);
VOID EFIAPI LibPcdCallbackOnSet (IN CONST GUID *Guid OPTIONAL, IN UINTN TokenNumber, IN PCD_CALLBACK NotificationFunction);
RETURN_STATUS EFIAPI LibPcdCancelCallback (IN CONST GUID *Guid OPTIONAL, IN UINTN TokenNumber, IN PCD_CALLBACK NotificationFunction);
UINTN EFIAPI LibPcdGetNextToken (IN CONST GUID *Guid OPTIONAL, IN UINTN TokenNumber);
GUID * EFIAPI LibPcdGetNextTokenSpace (IN CONST GUID *TokenSpaceGuid);
VOID EFIAPI LibPcdGetInfo (IN UINTN TokenNumber, OUT PCD_INFO *PcdInfo);
VOID EFIAPI LibPcdGetInfoEx (IN CONST GUID *Guid, IN UINTN TokenNumber, OUT PCD_INFO *PcdInfo);
UINTN EFIAPI LibPcdGetSku (VOID);

#endif
