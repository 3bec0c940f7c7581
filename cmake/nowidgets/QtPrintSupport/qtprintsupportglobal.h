// Every Qt Print Support header includes this one first. It stands before Qt's own on the include
// path of the folders that must never use a widget (core, data, query, report, cli).
#error "A print-support header in a folder that links no Qt Widgets: printers belong in src/widgets or a window folder"
