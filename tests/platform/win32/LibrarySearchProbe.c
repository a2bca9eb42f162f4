/* Two tiny libraries for the library-search tests: a standalone one, and one that imports the
 * standalone one and so can load only where its search finds that one too. */
#ifdef LIBRARY_SEARCH_DEPENDENT
__declspec(dllimport) int LibrarySearchStandaloneValue(void);

__declspec(dllexport) int LibrarySearchDependentValue(void) {
  return LibrarySearchStandaloneValue() + 1;
}
#else
__declspec(dllexport) int LibrarySearchStandaloneValue(void) { return 4711; }
#endif
