/* The library's load-time initialiser entry (see lib/CMakeLists.txt): loading sets nothing up
 * beyond static data, so it does nothing. Hidden by the export list. */
void zerda_dso_init(void);
void zerda_dso_init(void) {}
