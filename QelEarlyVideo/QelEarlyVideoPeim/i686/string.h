/* The firmware build has no C library; the module's own byte copy defines memcpy. */
void *memcpy(void *Destination, const void *Source, __SIZE_TYPE__ Length);
