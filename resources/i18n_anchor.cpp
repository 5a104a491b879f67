// Anchor for the resource library: the catalogues and pictures are its only content.
