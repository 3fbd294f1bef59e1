; belastung.psc: Informe de Prueba de carga
SIZE 14 'B'
TEXT L 170 'Prueba de carga'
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
B2.1 L 70
M2.1 R 30
TEXT L 3 ' '
E2.1 L 25
NL
B2.2 L 70
M2.2 R 30
TEXT L 3 ' '
E2.2 L 25
NL
B2.3 L 70
M2.3 R 30
TEXT L 3 ' '
E2.3 L 25
NL
B2.4 L 70
M2.4 R 30
TEXT L 3 ' '
E2.4 L 25
NL
B2.5 L 70
M2.5 R 30
TEXT L 3 ' '
E2.5 L 25
NL
B2.27 L 70
M2.27 R 30
TEXT L 3 ' '
E2.27 L 25
NL
NL
SIZE 10 'B'
TEXT L 170 'Curva'
NL
SIZE 10
T2DIAG 25 105
YPOS 177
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
