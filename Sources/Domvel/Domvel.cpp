// Anchors the Domvel library while its types are header-only.
