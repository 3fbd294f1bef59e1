; druckpruefung.psc: Informe de Prueba de presión
SIZE 14 'B'
TEXT L 170 'Prueba de presión'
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
TEXT L 70 'Duración de la prueba'
M2.1 R 30
TEXT L 28 ' s'
NL
TEXT L 70 'Evaluación'
M2.2 R 30
NL
NL
SIZE 10 'B'
TEXT L 170 'Curva'
NL
SIZE 10
UDIAG 25 85
YPOS 157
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
