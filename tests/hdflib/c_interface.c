/* HDFlib.h used from C: it compiles as strict C11 (with its own static
 * assertions of the records' layout), and the functions link and behave.
 * Exits 0 on success. */
#include <stddef.h>
#include <stdio.h>
#include <string.h>

#include "HDFlib.h"

/* Counts failed checks; main turns any count above 0 into exit status 1. */
static int failures = 0;

/* Reports a failure and goes on, so later checks still run. */
static void check(int ok, const char* what) {
  if (!ok) {
    fprintf(stderr, "failed: %s\n", what);
    ++failures;
  }
}

#define CHECK(cond) check((cond), #cond)

static void check_calls(void) {
  THDFInfos infos;
  /* Reading the record through unsigned char is allowed for any object in C and covers its padding
     too. */
  const unsigned char* bytes = (const unsigned char*)&infos;
  size_t i;
  int32_t status;
  int zeroed = 1;

  status = HDF_Read("/nonexistent-folder/file.hdf");
  CHECK(status == HDF_E_OPEN);
  /* The fixed part is 22 characters long; a greater length means that a reason follows it. */
  CHECK(strncmp(HDF_LastErrorText(), "cannot open the file: ", 22) == 0 &&
        strlen(HDF_LastErrorText()) > 22);
#ifdef HDFTEST_MISSING_FOLDER_REASON
  /* Adjacent string literals are joined, so the macro must itself be a string literal. */
  CHECK(strcmp(HDF_LastErrorText(), "cannot open the file: " HDFTEST_MISSING_FOLDER_REASON) == 0);
#endif
  CHECK(strcmp(HDF_StatusText(status), "cannot open the file") == 0);

  memset(&infos, 0xAB, sizeof infos);
  CHECK(HDF_GetInfos(status, &infos) == HDF_E_OPEN);
  /* Stays 0 once a non-zero byte has been seen. */
  for (i = 0; i < sizeof infos; ++i) zeroed = zeroed && bytes[i] == 0;
  CHECK(zeroed);
  CHECK(HDF_GetInfos(1, NULL) == HDF_E_INVALID_ARGUMENT);
  {
    /* Starts non-null, with size 1, so that the cleared values are the call's doing. */
    const uint8_t* read = bytes;
    uint32_t size = 1;
    CHECK(HDF_FileBytes(status, &read, &size) == HDF_E_OPEN);
    CHECK(read == NULL && size == 0);
  }
  /* Relies on infos still being zeroed by the refused call above: an empty block has no data. */
  CHECK(HDF_BlockData(&infos.Blocks[0]) == NULL);
}

int main(void) {
  check_calls();
  if (failures == 0) puts("HDFlib.h: C interface ok");
  return failures == 0 ? 0 : 1;
}
