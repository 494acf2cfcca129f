// The Windows build of wx is configured with only the parts the windows use, which leaves out
// the file dialog; its generic folder control still names the file dialog's default wildcard.
extern const char wxFileSelectorDefaultWildcardStr[] = "*.*";
