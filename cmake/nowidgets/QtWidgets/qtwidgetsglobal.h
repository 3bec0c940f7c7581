// Every Qt Widgets header includes this one first. It stands before Qt's own on the include path
// of the folders that must never use a widget (core, data, query, report, cli).
#error "A widget header in a folder that links no Qt Widgets: windows belong in src/widgets or a window folder"
