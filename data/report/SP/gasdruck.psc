; gasdruck.psc: Informe de Medición presión de gas
SIZE 14 'B'
TEXT L 170 'Medición presión de gas'
NL
SIZE 10
LINEH 170
NL
NL
TEXT L 35 'Cliente n.º:'
M1.8 L 45
TEXT L 35 'Fecha:'
M1.2 L 55
NL
TEXT L 35 'Nombre:'
M1.5 L 80
NL
TEXT L 35 'Calle:'
M1.6 L 80
NL
TEXT L 35 'Localidad:'
M1.7 L 80
NL
TEXT L 35 'Instrumento:'
M1.3 L 45
TEXT L 35 'Técnico:'
M1.4 L 55
NL
TEXT L 35 'Medición n.º:'
M1.11 L 45
NL
NL
SIZE 10 'B'
TEXT L 170 'Valores medidos'
NL
SIZE 10
RDF 70 30 25
NL
SIZE 10 'B'
TEXT L 70 'Estática - dinámica:'
DIFF 1 2 1 R 30
E2.1 L 25
NL
SIZE 10
NL
TEXT L 35 'Tarea:'
M1.9 L 135
NL
TEXT L 35 'Observación:'
M1.10 L 135
NL
NL
NL
XPOS 110
LINEH 60
NL
XPOS 110
TEXT C 60 'Firma'
NL
