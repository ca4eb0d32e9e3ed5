// The consumer's own library, whose kind (static or shared) is the consumer's choice alone.
int ParentLibraryAnswer() { return 42; }
